-- Quorbel demo: the Shop database after the spring release, loaded as ShopNext.
-- Load it with:  quorbel-sql -S embedded:demo -i ShopNext.sql
-- (Plain T-SQL for SQL Server 2005; Shop.sql holds the older version.)

CREATE DATABASE [ShopNext]
GO
USE [ShopNext]
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO

CREATE SCHEMA [Archive] AUTHORIZATION [dbo]
GO

-- Email is wider and takes any script now; Phone is new.
CREATE TABLE [dbo].[Customers] (
    [CustomerID] [nchar] (5) NOT NULL,
    [CompanyName] [nvarchar] (40) NOT NULL,
    [City] [nvarchar] (30) NULL,
    [Email] [nvarchar] (200) NULL,
    [Phone] [nvarchar] (24) NULL,
    CONSTRAINT [PK_Customers] PRIMARY KEY CLUSTERED ([CustomerID])
)
GO

CREATE TABLE [dbo].[Products] (
    [ProductID] [int] IDENTITY (1, 1) NOT NULL,
    [ProductName] [nvarchar] (40) NOT NULL,
    [UnitPrice] [money] NOT NULL CONSTRAINT [DF_Products_UnitPrice] DEFAULT (0),
    [Discontinued] [bit] NOT NULL CONSTRAINT [DF_Products_Discontinued] DEFAULT (0),
    CONSTRAINT [PK_Products] PRIMARY KEY CLUSTERED ([ProductID])
)
GO

-- The shippers' key is no longer the clustered index.
CREATE TABLE [dbo].[Shippers] (
    [ShipperID] [int] NOT NULL,
    [CompanyName] [nvarchar] (40) NOT NULL,
    [Phone] [nvarchar] (24) NULL,
    CONSTRAINT [PK_Shippers] PRIMARY KEY NONCLUSTERED ([ShipperID])
)
GO

-- ShipVia no longer has to name a known shipper.
CREATE TABLE [dbo].[Orders] (
    [OrderID] [int] IDENTITY (1, 1) NOT NULL,
    [CustomerID] [nchar] (5) NULL,
    [OrderDate] [datetime] NULL,
    [ShipVia] [int] NULL,
    [Freight] [decimal] (10, 2) NULL CONSTRAINT [DF_Orders_Freight] DEFAULT (0),
    CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED ([OrderID]),
    CONSTRAINT [FK_Orders_Customers] FOREIGN KEY ([CustomerID]) REFERENCES [dbo].[Customers] ([CustomerID])
)
GO

CREATE NONCLUSTERED INDEX [IX_Orders_CustomerID] ON [dbo].[Orders] ([CustomerID], [OrderDate])
GO

CREATE TABLE [dbo].[Order Details] (
    [OrderID] [int] NOT NULL,
    [ProductID] [int] NOT NULL,
    [Quantity] [smallint] NOT NULL CONSTRAINT [DF_Order_Details_Quantity] DEFAULT (1),
    [UnitPrice] [money] NOT NULL,
    CONSTRAINT [PK_Order_Details] PRIMARY KEY CLUSTERED ([OrderID], [ProductID]),
    CONSTRAINT [FK_Order_Details_Orders] FOREIGN KEY ([OrderID]) REFERENCES [dbo].[Orders] ([OrderID])
)
GO

ALTER TABLE [dbo].[Order Details] ADD CONSTRAINT [FK_Order_Details_Products]
    FOREIGN KEY ([ProductID]) REFERENCES [dbo].[Products] ([ProductID])
GO

CREATE TABLE [dbo].[OrderAudit] (
    [AuditID] [int] IDENTITY (1, 1) NOT NULL,
    [OrderID] [int] NOT NULL,
    [ChangedAt] [datetime] NOT NULL CONSTRAINT [DF_OrderAudit_ChangedAt] DEFAULT (getdate()),
    CONSTRAINT [PK_OrderAudit] PRIMARY KEY CLUSTERED ([AuditID])
)
GO

-- Orders moved out of the live tables at the end of each year.
CREATE TABLE [Archive].[Orders] (
    [OrderID] [int] NOT NULL,
    [CustomerID] [nchar] (5) NULL,
    [OrderDate] [datetime] NULL,
    [Freight] [decimal] (10, 2) NULL,
    CONSTRAINT [PK_Archive_Orders] PRIMARY KEY CLUSTERED ([OrderID])
)
GO

INSERT INTO [dbo].[Customers] ([CustomerID], [CompanyName], [City], [Email], [Phone]) VALUES (N'ALFKI', N'Alfreds Futterkiste', N'Berlin', N'orders@alfreds.example', N'030-0074321')
INSERT INTO [dbo].[Customers] ([CustomerID], [CompanyName], [City], [Email], [Phone]) VALUES (N'BONAP', N'Bon app''', N'Marseille', NULL, N'91.24.45.40')
INSERT INTO [dbo].[Customers] ([CustomerID], [CompanyName], [City], [Email], [Phone]) VALUES (N'FRANK', N'Frankenversand', N'München', N'bestellung@frankenversand.example', NULL)
INSERT INTO [dbo].[Customers] ([CustomerID], [CompanyName], [City], [Email], [Phone]) VALUES (N'QUICK', N'QUICK-Stop', N'Cunewalde', NULL, NULL)
GO

INSERT INTO [dbo].[Products] ([ProductName], [UnitPrice], [Discontinued]) VALUES (N'Chai', 18.00, 0)
INSERT INTO [dbo].[Products] ([ProductName], [UnitPrice], [Discontinued]) VALUES (N'Chang', 19.00, 0)
INSERT INTO [dbo].[Products] ([ProductName], [UnitPrice], [Discontinued]) VALUES (N'Aniseed Syrup', 11.00, 0)
INSERT INTO [dbo].[Products] ([ProductName], [UnitPrice], [Discontinued]) VALUES (N'Chef Anton''s Gumbo Mix', 21.35, 1)
INSERT INTO [dbo].[Products] ([ProductName], [UnitPrice], [Discontinued]) VALUES (N'Grandma''s Boysenberry Spread', 25.00, 0)
INSERT INTO [dbo].[Products] ([ProductName], [UnitPrice], [Discontinued]) VALUES (N'Ikura', 31.00, 0)
GO

INSERT INTO [dbo].[Shippers] ([ShipperID], [CompanyName], [Phone]) VALUES (1, N'Speedy Express', N'(503) 555-9831')
INSERT INTO [dbo].[Shippers] ([ShipperID], [CompanyName], [Phone]) VALUES (2, N'United Package', N'(503) 555-3199')
GO

INSERT INTO [dbo].[Orders] ([CustomerID], [OrderDate], [ShipVia], [Freight]) VALUES (N'ALFKI', '2006-08-25T00:00:00', 1, 29.46)
INSERT INTO [dbo].[Orders] ([CustomerID], [OrderDate], [ShipVia], [Freight]) VALUES (N'BONAP', '2006-10-03T00:00:00', 2, 61.02)
INSERT INTO [dbo].[Orders] ([CustomerID], [OrderDate], [ShipVia], [Freight]) VALUES (N'FRANK', '2006-10-13T00:00:00', 1, 23.94)
INSERT INTO [dbo].[Orders] ([CustomerID], [OrderDate], [ShipVia], [Freight]) VALUES (N'ALFKI', '2007-01-15T00:00:00', 2, 72.10)
INSERT INTO [dbo].[Orders] ([CustomerID], [OrderDate], [ShipVia], [Freight]) VALUES (N'QUICK', '2007-02-01T00:00:00', 3, 45.00)
GO

INSERT INTO [dbo].[Order Details] ([OrderID], [ProductID], [Quantity], [UnitPrice]) VALUES (1, 1, 15, 18.00)
INSERT INTO [dbo].[Order Details] ([OrderID], [ProductID], [Quantity], [UnitPrice]) VALUES (1, 3, 2, 10.00)
INSERT INTO [dbo].[Order Details] ([OrderID], [ProductID], [Quantity], [UnitPrice]) VALUES (2, 4, 20, 21.35)
INSERT INTO [dbo].[Order Details] ([OrderID], [ProductID], [Quantity], [UnitPrice]) VALUES (3, 2, 12, 19.00)
INSERT INTO [dbo].[Order Details] ([OrderID], [ProductID], [Quantity], [UnitPrice]) VALUES (4, 5, 6, 25.00)
INSERT INTO [dbo].[Order Details] ([OrderID], [ProductID], [Quantity], [UnitPrice]) VALUES (5, 6, 1, 31.00)
GO

INSERT INTO [Archive].[Orders] ([OrderID], [CustomerID], [OrderDate], [Freight]) VALUES (9001, N'ALFKI', '2005-03-02T00:00:00', 12.75)
INSERT INTO [Archive].[Orders] ([OrderID], [CustomerID], [OrderDate], [Freight]) VALUES (9002, N'FRANK', '2005-11-20T00:00:00', 8.10)
INSERT INTO [Archive].[Orders] ([OrderID], [CustomerID], [OrderDate], [Freight]) VALUES (9003, N'BONAP', '2005-12-30T00:00:00', 40.00)
GO

CREATE VIEW [dbo].[OrderSummary]
AS
SELECT o.[OrderID], o.[OrderDate], c.[CompanyName], c.[City], o.[Freight]
FROM [dbo].[Orders] o
INNER JOIN [dbo].[Customers] c ON c.[CustomerID] = o.[CustomerID]
GO

CREATE VIEW [dbo].[ActiveProducts]
AS
SELECT [ProductID], [ProductName], [UnitPrice]
FROM [dbo].[Products]
WHERE [Discontinued] = 0
GO

CREATE FUNCTION [dbo].[OrderTotal] (@OrderID int)
RETURNS money
AS
BEGIN
    DECLARE @Total money
    SELECT @Total = SUM([UnitPrice] * [Quantity])
    FROM [dbo].[Order Details]
    WHERE [OrderID] = @OrderID
    RETURN ISNULL(@Total, 0)
END
GO

CREATE FUNCTION [dbo].[CustomerOrders] (@CustomerID nchar(5))
RETURNS TABLE
AS
RETURN (SELECT [OrderID], [OrderDate], [Freight] FROM [dbo].[Orders] WHERE [CustomerID] = @CustomerID)
GO

CREATE FUNCTION [dbo].[ProductsAbove] (@Price money)
RETURNS @Result TABLE ([ProductID] int, [ProductName] nvarchar(40))
AS
BEGIN
    INSERT INTO @Result ([ProductID], [ProductName])
    SELECT [ProductID], [ProductName] FROM [dbo].[Products] WHERE [UnitPrice] > @Price
    RETURN
END
GO

CREATE PROCEDURE [dbo].[GetCustomerOrders]
    @CustomerID nchar(5)
AS
SET NOCOUNT ON
SELECT [OrderID], [OrderDate], [Freight]
FROM [dbo].[Orders]
WHERE [CustomerID] = @CustomerID
ORDER BY [OrderDate] DESC
GO

CREATE PROCEDURE [dbo].[AddProduct]
    @ProductName nvarchar(40),
    @UnitPrice money
AS
SET NOCOUNT ON
INSERT INTO [dbo].[Products] ([ProductName], [UnitPrice], [Discontinued])
VALUES (@ProductName, @UnitPrice, 0)
RETURN SCOPE_IDENTITY()
GO

-- Created after the rows above were loaded, so that they carry no audit entries.
CREATE TRIGGER [dbo].[trgOrdersAudit] ON [dbo].[Orders]
FOR INSERT, UPDATE
AS
SET NOCOUNT ON
INSERT INTO [dbo].[OrderAudit] ([OrderID])
SELECT [OrderID] FROM inserted
GO
